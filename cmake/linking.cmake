# How the program is linked: statically for a fast start, where the toolchain
# can.

option(AGE_CALCULATOR_LINK_STATIC
       "Link the executable statically, where the toolchain can" OFF)

# Start-up of a dynamically linked iostream program is dominated by the
# loader resolving the C++ runtime; a static link removes that cost. On
# Windows it also spares users the MinGW runtime DLLs.
if(AGE_CALCULATOR_LINK_STATIC)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static AGE_CALCULATOR_CAN_LINK_STATIC)
  if(AGE_CALCULATOR_CAN_LINK_STATIC)
    target_link_options(age_calculator PRIVATE -static)
  else()
    message(WARNING "This toolchain cannot link statically; linking dynamically")
  endif()
endif()
