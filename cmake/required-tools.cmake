# What each kind of package needs beyond a compiler, as "tool=the Debian
# package that brings it", and the check that names every missing one at
# once: configuring a package preset and the release command both stop
# before anything is built, rather than deep inside CPack.

set(AGE_CALCULATOR_PACKAGE_TOOLS_deb gzip=gzip file=file dpkg-shlibdeps=dpkg-dev)
set(AGE_CALCULATOR_PACKAGE_TOOLS_rpm gzip=gzip rpmbuild=rpm)
set(AGE_CALCULATOR_PACKAGE_TOOLS_archive python3=python3)

# What the build program of the presets' generator (cmake/presets/common.json)
# needs: Ninja starts far fewer processes than make, in every configure check
# and every build.
set(AGE_CALCULATOR_GENERATOR_TOOLS_Ninja ninja=ninja-build)

# require_tools(WHO tool=package...): stops, naming each missing tool and the
# apt-get line that brings them all, with WHO first.
function(require_tools who)
  set(missing)
  set(missing_packages)
  foreach(need IN LISTS ARGN)
    string(REPLACE "=" ";" need ${need})
    list(GET need 0 tool)
    list(GET need 1 package)
    unset(tool_path)
    if(IS_ABSOLUTE "${tool}")
      # A library, named by the file its package installs.
      if(EXISTS "${tool}")
        set(tool_path "${tool}")
      endif()
    else()
      # Afresh each time, not from a cache: a tool installed since is found.
      find_program(tool_path ${tool} NO_CACHE)
    endif()
    if(NOT tool_path)
      list(APPEND missing "${tool} (Debian package ${package})")
      list(APPEND missing_packages ${package})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    list(REMOVE_DUPLICATES missing_packages)
    list(JOIN missing_packages " " missing_packages)
    # The command on a line of its own, indented so that CMake does not
    # wrap it: users paste it as it stands.
    message(FATAL_ERROR "${who}: missing ${missing}. To install them:\n"
                        "  apt-get install ${missing_packages}")
  endif()
endfunction()
