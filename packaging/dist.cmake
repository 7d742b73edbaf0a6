# Makes a release into build/dist/: every package workflow preset, built
# afresh; the source release, age_calculator-VERSION.tar.gz, and the source
# RPM built from it, which the binary RPM names; BUILDINFO, the build record
# (age_calculator_tools/buildinfo.py); the apt and dnf repositories; the
# bill of materials, age_calculator-VERSION.cdx.json
# (age_calculator_tools/bom.py); and SHA256SUMS over all of them, in the form
# sha256sum --check reads, signed into SHA256SUMS.asc when a key is given:
#
#   cmake -P packaging/dist.cmake
#   cmake -DSIGNING_KEY=<gpg key id> -P packaging/dist.cmake
#   cmake -DLIST_PACKAGES=ON -P packaging/dist.cmake    (what it needs)
#   cmake -DLIST_WORKFLOWS=ON -P packaging/dist.cmake   (what it builds)
#
# The release is reproducible: the same commit and the same Debian packages
# (BUILDINFO names them) give the same bytes in any folder, at any time,
# under any umask, time zone, locale and file order. Times are the release's,
# from the changelog's top entry (cmake/release.cmake reads it); what the
# caller's umask, time zone and locale would leak into the packages is fixed
# here, and the archives are written in a fixed order by GNU tar and
# strip-nondeterminism.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(dist_dir ${source_dir}/build/dist)

# What the release command needs beyond what each kind of package needs, as
# "tool=the Debian package that brings it": checked before anything is built.
# Each toolchain file names its own: mingw-w64's, the WebAssembly module's
# and that of each Linux machine of cmake/platforms.json but this one.
include(${source_dir}/cmake/required-tools.cmake)
# The presets' generator: that of base, which all the others build on.
file(READ ${source_dir}/cmake/presets/common.json common_presets)
string(JSON preset_count LENGTH "${common_presets}" configurePresets)
math(EXPR last_preset "${preset_count} - 1")
foreach(index RANGE ${last_preset})
  string(JSON preset_name GET "${common_presets}" configurePresets ${index} name)
  if(preset_name STREQUAL "base")
    string(JSON generator GET "${common_presets}" configurePresets ${index} generator)
  endif()
endforeach()
dependencies(build build_tools)
dependencies(changelog changelog_tools)
dependencies(release release_tools)
set(needed_tools ${build_tools} ${changelog_tools} ${AGE_CALCULATOR_GENERATOR_TOOLS_${generator}} ${release_tools})
# Every kind of package's, so that a kind added there is built and recorded.
get_cmake_property(variables VARIABLES)
list(FILTER variables INCLUDE REGEX "^AGE_CALCULATOR_PACKAGE_TOOLS_")
foreach(variable IN LISTS variables)
  list(APPEND needed_tools ${${variable}})
endforeach()
# With -DLIST_PACKAGES=ON, the Debian packages of all of it and of what the
# presets' tests run under (qemu-user, Wine, Node), one per line, and nothing
# else: what CI installs.
if(LIST_PACKAGES)
  set(BUILD_TESTING ON)
endif()
# Each Linux machine of cmake/platforms.json but this one builds with its
# cross toolchain; the Arch package's PKGBUILD names the machines as Arch
# does.
file(READ ${source_dir}/cmake/platforms.json platforms)
string(JSON machine_count LENGTH "${platforms}" linux)
math(EXPR last_machine "${machine_count} - 1")
cmake_host_system_information(RESULT host_machine QUERY OS_PLATFORM)
set(toolchains mingw-w64-x86_64)
foreach(index RANGE ${last_machine})
  string(JSON machine MEMBER "${platforms}" linux ${index})
  if(NOT machine STREQUAL host_machine)
    list(APPEND toolchains linux-cross:${machine})
  endif()
  string(JSON arch ERROR_VARIABLE no_arch GET "${platforms}" linux ${machine} arch)
  if(NOT no_arch)
    list(APPEND arch_names ${arch})
    string(APPEND arch_cases "    ${arch}) echo ${machine} ;;\n")
  endif()
endforeach()
list(JOIN arch_names " " arch_names)
string(JSON target_count LENGTH "${platforms}" webassembly)
math(EXPR last_target "${target_count} - 1")
foreach(index RANGE ${last_target})
  string(JSON target MEMBER "${platforms}" webassembly ${index})
  list(APPEND toolchains ${target})
  list(APPEND webassembly_presets package-${target})
endforeach()
foreach(toolchain IN LISTS toolchains)
  block(PROPAGATE needed_tools)
    set(AGE_CALCULATOR_TOOLCHAIN_TOOLS_ONLY ON)
    string(REPLACE ":" ";" toolchain ${toolchain})
    list(GET toolchain 0 file)
    list(GET toolchain -1 AGE_CALCULATOR_MACHINE)
    include(${source_dir}/cmake/${file}.cmake)
    list(APPEND needed_tools ${toolchain_tools})
  endblock()
endforeach()
# What builds the release: BUILDINFO records these packages and all they
# depend on. git and gpg only read the commit and sign.
list(TRANSFORM needed_tools REPLACE "^.*=" "" OUTPUT_VARIABLE build_packages)
list(REMOVE_DUPLICATES build_packages)
# package_builds(): all_presets, the package workflows, each named by its
# build folder under build/, and package_file_WORKFLOW, the file each makes
# (VERSION standing for the version): the Windows zip, each Linux machine's
# packages as age_calculator_tools/platforms.py derives them from
# cmake/platforms.json (another machine's under its name), and each
# WebAssembly target's module and page. Python runs it, which a machine
# need not have before -DLIST_PACKAGES's list is installed.
macro(package_builds)
  set(all_presets package-windows)
  string(JSON package_file_package-windows GET "${platforms}" packages windows file)
  execute_process(COMMAND python3 -m age_calculator_tools.platforms package-builds
                  WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE builds
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" builds "${builds}")
  foreach(build IN LISTS builds)
    string(REPLACE " " ";" build "${build}")
    list(GET build 0 build_machine)
    list(GET build 1 workflow)
    if(NOT build_machine STREQUAL host_machine)
      set(workflow ${build_machine}/${workflow})
    endif()
    list(GET build 2 package_file_${workflow})
    list(APPEND all_presets ${workflow})
  endforeach()
  list(APPEND all_presets ${webassembly_presets})
endmacro()
if(LIST_WORKFLOWS)
  package_builds()
  list(JOIN all_presets "\n" all_presets)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${all_presets}")
  return()
endif()
if(LIST_PACKAGES)
  # And what making and checking a release runs beyond building: git and
  # gpg read the commit and sign, cpio unpacks the RPMs for the package
  # check and devscripts' hardening-check reads its programs, and the tools
  # import Python's debian (BUILDINFO), elftools and pefile (the package
  # check).
  dependencies("release from git" git_tools)
  dependencies("release signed" signing_tools)
  dependencies("release check" check_tools)
  dependencies("python modules" modules)
  list(FILTER modules INCLUDE REGEX "^(debian|elftools|pefile)=")
  list(APPEND needed_tools ${git_tools} ${signing_tools} ${check_tools} ${modules})
  list(TRANSFORM needed_tools REPLACE "^.*=" "" OUTPUT_VARIABLE listed)
  list(REMOVE_DUPLICATES listed)
  list(JOIN listed "\n" listed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${listed}")
  return()
endif()
if(EXISTS ${source_dir}/.git)
  dependencies("release from git" git_tools)
  list(APPEND needed_tools ${git_tools})
endif()
if(SIGNING_KEY)
  dependencies("release signed" signing_tools)
  list(APPEND needed_tools ${signing_tools})
endif()
list(REMOVE_DUPLICATES needed_tools)
require_tools(dist ${needed_tools})
package_builds()

# The release's version and time, from the changelog (read once the tools
# are known to be here, dpkg-parsechangelog among them).
include(${source_dir}/cmake/release.cmake)
set(epoch ${AGE_CALCULATOR_RELEASE_EPOCH})

# Releases are made on the oldest system served, so that the .deb and .rpm
# install there and on every later one; made elsewhere, they need that
# system's libraries, and the release differs from the published one.
string(JSON release_system GET "${platforms}" systems release name)
# The project's Python tools, run from the source folder, where their package is.
set(tool python3 -m age_calculator_tools)
execute_process(
  COMMAND ${tool}.buildinfo system
  WORKING_DIRECTORY ${source_dir}
  OUTPUT_VARIABLE this_system OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT this_system STREQUAL release_system)
  message(WARNING
            "dist: this machine runs ${this_system}, and releases are made on "
            "${release_system} (cmake/platforms.json): the .deb and .rpm made "
            "here need ${this_system} or later, and the release is not the "
            "one published")
endif()

# The commit the release is made from: git's, or, in an unpacked source
# release, the one recorded in it.
if(EXISTS ${source_dir}/.git)
  execute_process(COMMAND git -C ${source_dir} status --porcelain
                          --untracked-files=no
                  OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
  if(changes)
    message(FATAL_ERROR "dist: the checkout has uncommitted changes; a "
                        "release is made from a commit, so commit them first")
  endif()
  execute_process(COMMAND git -C ${source_dir} rev-parse HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  file(STRINGS ${source_dir}/packaging/source-commit commit LIMIT_COUNT 1)
endif()

set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
unset(ENV{LANG})
unset(ENV{LANGUAGE})

# The package workflows named above; or, given -DPACKAGES=WORKFLOW;...,
# those alone, for a partial release (CI's next release, which proves an
# upgrade with the amd64 .deb alone). ctest runs them side by side, as many
# at once as there are cores to run on, and shows the output of any that
# fails: each afresh, under umask 022, so that nothing of an earlier build
# or of the caller's umask remains, MACHINE/PRESET with that MACHINE. Each
# builds in a folder of its own, so the order they run in changes nothing.
if(PACKAGES)
  set(presets ${PACKAGES})
else()
  set(presets ${all_presets})
endif()

file(REMOVE_RECURSE ${dist_dir})
file(MAKE_DIRECTORY ${dist_dir})

# The source release, first, since the Arch packages are built from it: the
# files git tracks (the checkout has no changes), or, in an unpacked source
# release, those it lists, and nothing a build left in the tree; with the
# commit it is, the changelog's fields for systems without dpkg-dev
# (cmake/release.cmake), the Arch package's PKGBUILD and the list of its
# files.
set(source_release ${AGE_CALCULATOR_SOURCE_RELEASE})
message(STATUS "dist: ${source_release}.tar.gz")
set(source_stage ${source_dir}/build/source-release)
set(staged ${source_stage}/${source_release})
set(source_notes packaging/changelog-fields packaging/source-commit packaging/source-files
                 packaging/arch/PKGBUILD)
file(REMOVE_RECURSE ${source_stage})
file(MAKE_DIRECTORY ${staged}/packaging)
if(EXISTS ${source_dir}/.git)
  execute_process(COMMAND git -C ${source_dir} ls-files
                  OUTPUT_VARIABLE source_files COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" source_files "${source_files}")
else()
  file(STRINGS ${source_dir}/packaging/source-files source_files)
endif()
list(REMOVE_ITEM source_files "" ${source_notes})
list(JOIN source_files "\n" copied)
file(WRITE ${source_stage}/copied "${copied}\n")
execute_process(COMMAND tar -cf - -C ${source_dir} --verbatim-files-from
                        --files-from=${source_stage}/copied
                COMMAND tar -xf - -C ${staged} COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${staged}/packaging/changelog-fields "${AGE_CALCULATOR_CHANGELOG_FIELDS}")
file(WRITE ${staged}/packaging/source-commit "${commit}\n")
configure_file(${source_dir}/packaging/PKGBUILD.in ${staged}/packaging/arch/PKGBUILD @ONLY)
list(APPEND source_files ${source_notes})
list(SORT source_files)
list(JOIN source_files "\n" listed)
file(WRITE ${staged}/packaging/source-files "${listed}\n")
include(${source_dir}/packaging/normal-tar.cmake)
normal_tar_gz(${dist_dir}/${source_release}.tar.gz ${source_stage} ${epoch} ${source_release})
set(workflow_runs ${source_dir}/build/workflow-runs)
file(REMOVE_RECURSE ${workflow_runs})
set(workflow_tests "")
foreach(workflow IN LISTS presets)
  file(REMOVE_RECURSE ${source_dir}/build/${workflow})
  get_filename_component(preset ${workflow} NAME)
  set(machine unset:)
  set(built_for ${host_machine})
  if(workflow MATCHES "^(.+)/")
    set(machine set:${CMAKE_MATCH_1})
    set(built_for ${CMAKE_MATCH_1})
  endif()
  if(preset STREQUAL "package-arch")
    # Built from the source release by its PKGBUILD, as its users build it.
    string(JSON arch GET "${platforms}" linux ${built_for} arch)
    set(work ${source_dir}/build/${workflow})
    set(command "bash packaging/arch-package ${dist_dir}/${source_release}.tar.gz ${arch} ${work} ${work}")
  else()
    set(command "cmake --workflow --preset ${preset}")
  endif()
  string(APPEND workflow_tests
    "add_test(${workflow} sh -c \"umask 022 && exec ${command}\")\n"
    "set_tests_properties(${workflow} PROPERTIES WORKING_DIRECTORY ${source_dir}\n"
    "  ENVIRONMENT_MODIFICATION MACHINE=${machine}\n"
    "  ENVIRONMENT \"PACKAGER=${AGE_CALCULATOR_MAINTAINER}\")\n")
endforeach()
file(WRITE ${workflow_runs}/CTestTestfile.cmake "${workflow_tests}")
execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${workflow_runs} --parallel ${cores}
                        --output-on-failure --no-tests=error
                COMMAND_ERROR_IS_FATAL ANY)
set(released)
# FILE=COMPONENTS for each released file that holds a program: what its
# build found the link took in, for the bill of materials.
set(programs)
foreach(preset IN LISTS presets)
  set(built ${source_dir}/build/${preset})
  set(web ${built}/web)
  if(IS_DIRECTORY ${web})
    # The WebAssembly module, its runner and notices, and the page as a
    # folder and as one file (cmake/web-page.cmake): the module, the
    # folder's gzipped copy and the single page hold the program.
    file(GLOB made ${web}/*)
    file(COPY ${made} DESTINATION ${dist_dir})
    file(GLOB_RECURSE made RELATIVE ${web} LIST_DIRECTORIES false ${web}/*)
    list(APPEND released ${made})
    foreach(name IN LISTS made)
      if(name MATCHES "\\.wasm(\\.gz)?$|^age_calculator-[0-9.]+\\.html$")
        list(APPEND programs ${name}=${built}/components.json)
      endif()
    endforeach()
    continue()
  endif()
  if(preset MATCHES "package-arch$")
    # Its program's build is makepkg's, in the unpacked source release.
    set(built ${built}/source/packaging/arch/src/build)
  endif()
  string(REPLACE "VERSION" "${AGE_CALCULATOR_VERSION}" name "${package_file_${preset}}")
  if(NOT EXISTS ${source_dir}/build/${preset}/${name})
    file(GLOB made RELATIVE ${source_dir}/build/${preset} LIST_DIRECTORIES false
         ${source_dir}/build/${preset}/*)
    message(FATAL_ERROR "dist: ${preset} made no ${name}, as cmake/platforms.json's packages "
                        "name it; its folder holds ${made}")
  endif()
  file(COPY ${source_dir}/build/${preset}/${name} DESTINATION ${dist_dir})
  list(APPEND released ${name})
  list(APPEND programs ${name}=${built}/components.json)
endforeach()

execute_process(
  COMMAND ${tool}.buildinfo write ${dist_dir}/BUILDINFO
          ${AGE_CALCULATOR_VERSION} ${commit} ${epoch} ${build_packages}
  WORKING_DIRECTORY ${source_dir} COMMAND_ERROR_IS_FATAL ANY)
# The source RPM records the modes of the files it packs: 0644, whatever the
# umask.
file(CHMOD ${dist_dir}/${source_release}.tar.gz
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The source RPM that the binary RPM names: the source release with the recipe
# that the package-rpm build wrote, packed by rpmbuild as reproducibly as
# the binary RPM (packaging/rpm-reproducible.recipe's lines, in the recipe).
set(source_rpm)
if(package-rpm IN_LIST presets)
  set(rpm_top ${source_dir}/build/source-rpm)
  file(REMOVE_RECURSE ${rpm_top})
  execute_process(
    COMMAND rpmbuild -bs --define "_topdir ${rpm_top}"
            --define "_sourcedir ${dist_dir}" --define "_srcrpmdir ${dist_dir}"
            ${source_dir}/build/package-rpm/${AGE_CALCULATOR_PACKAGE_NAME}.recipe
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB source_rpm RELATIVE ${dist_dir} ${dist_dir}/*.src.rpm)
endif()
list(APPEND released ${source_release}.tar.gz ${source_rpm} BUILDINFO)

# The repositories users add to apt and dnf, signed by the same key, and
# that key's public part beside them.
execute_process(
  COMMAND ${tool}.repositories ${dist_dir} ${epoch} ${SIGNING_KEY}
  WORKING_DIRECTORY ${source_dir} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE repository_files LIST_DIRECTORIES false RELATIVE ${dist_dir}
     ${dist_dir}/apt/* ${dist_dir}/rpm/*)
# With the public key, where signed: the one .asc so far, since
# SHA256SUMS.asc comes last.
file(GLOB public_key RELATIVE ${dist_dir} ${dist_dir}/*.asc)
list(APPEND released ${repository_files} ${public_key})

execute_process(
  COMMAND ${tool}.bom ${dist_dir} ${AGE_CALCULATOR_VERSION} ${epoch} ${programs}
  WORKING_DIRECTORY ${source_dir} COMMAND_ERROR_IS_FATAL ANY)
list(APPEND released ${source_release}.cdx.json)

list(SORT released)
set(sums "")
foreach(name IN LISTS released)
  file(SHA256 ${dist_dir}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist_dir}/SHA256SUMS "${sums}")
message(STATUS "dist: ${dist_dir}\n${sums}")

if(SIGNING_KEY)
  execute_process(
    COMMAND gpg --batch --yes --local-user ${SIGNING_KEY} --armor
            --detach-sign --output ${dist_dir}/SHA256SUMS.asc
            ${dist_dir}/SHA256SUMS COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "dist: SHA256SUMS signed by ${SIGNING_KEY} in SHA256SUMS.asc")
else()
  message(STATUS "dist: no SIGNING_KEY given, so SHA256SUMS is not signed")
endif()
