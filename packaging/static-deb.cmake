# Run by CPack after it makes a .deb whose program is linked statically:
# adds Built-Using, the sources of the code the link took in
# (age_calculator_tools/static_deb.py), which CPack cannot write.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CPACK_AGE_CALCULATOR_SOURCE}
            SOURCE_DATE_EPOCH=${CPACK_AGE_CALCULATOR_EPOCH}
            ${CPACK_AGE_CALCULATOR_PYTHON} -m age_calculator_tools.static_deb built-using
            ${CPACK_AGE_CALCULATOR_COMPONENTS} ${deb}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
