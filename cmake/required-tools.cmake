# What each kind of package, each generator and each toolchain needs beyond
# a compiler, as "tool=the Debian package that brings it", from the one table
# of build dependencies, cmake/dependencies.json; and the check that names
# every missing one at once: configuring a package preset and the release
# command both stop before anything is built, rather than deep inside CPack.

file(READ ${CMAKE_CURRENT_LIST_DIR}/dependencies.json AGE_CALCULATOR_DEPENDENCIES)

# dependencies(GROUP RESULT [PLACEHOLDER VALUE]...): the table's GROUP as
# tool=package entries, each PLACEHOLDER (TRIPLE, say) made VALUE.
function(dependencies group result)
  string(JSON count LENGTH "${AGE_CALCULATOR_DEPENDENCIES}" "${group}")
  math(EXPR last "${count} - 1")
  set(entries)
  foreach(index RANGE ${last})
    string(JSON tool MEMBER "${AGE_CALCULATOR_DEPENDENCIES}" "${group}" ${index})
    string(JSON package GET "${AGE_CALCULATOR_DEPENDENCIES}" "${group}" "${tool}")
    set(entry "${tool}=${package}")
    set(replacements ${ARGN})
    while(replacements)
      list(POP_FRONT replacements placeholder value)
      string(REPLACE "${placeholder}" "${value}" entry "${entry}")
    endwhile()
    list(APPEND entries "${entry}")
  endforeach()
  set(${result} ${entries} PARENT_SCOPE)
endfunction()

# Each group "package KIND" as AGE_CALCULATOR_PACKAGE_TOOLS_KIND, and
# "generator NAME" as AGE_CALCULATOR_GENERATOR_TOOLS_NAME.
string(JSON group_count LENGTH "${AGE_CALCULATOR_DEPENDENCIES}")
math(EXPR last_group "${group_count} - 1")
foreach(index RANGE ${last_group})
  string(JSON group MEMBER "${AGE_CALCULATOR_DEPENDENCIES}" ${index})
  if(group MATCHES "^package (.+)$")
    dependencies("${group}" AGE_CALCULATOR_PACKAGE_TOOLS_${CMAKE_MATCH_1})
  elseif(group MATCHES "^generator (.+)$")
    dependencies("${group}" AGE_CALCULATOR_GENERATOR_TOOLS_${CMAKE_MATCH_1})
  endif()
endforeach()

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
