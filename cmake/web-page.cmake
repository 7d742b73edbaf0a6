# What a release holds of the WebAssembly module: the module and its runner
# for Node, their notices, and the page that holds the dialogue, as a folder
# and as one file (web/make_page.py), made in web/ of the build folder.

find_program(WASM_OPT wasm-opt REQUIRED)
find_program(ZOPFLI zopfli REQUIRED)
find_program(NODE node REQUIRED)

# The page downloads the module, so binaryen makes it smaller still than
# the compiler does; in every build, so that the tests run the module that
# ships. Its memory is its own and starts zeroed, and its data starts above
# 1024, as wasm-ld places it.
add_custom_command(
  TARGET age_calculator POST_BUILD
  COMMAND ${WASM_OPT} -Oz --converge --low-memory-unused --zero-filled-memory
          $<TARGET_FILE:age_calculator> -o $<TARGET_FILE:age_calculator>)

set(web_sources age_calculator.html age_calculator.css age_calculator.js service-worker.js
                terminal.js first_screen.mjs age_calculator.mjs make_page.py
                notices.html)
list(TRANSFORM web_sources PREPEND ${PROJECT_SOURCE_DIR}/web/)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/web/age_calculator-${PROJECT_VERSION}.html
  COMMAND ${AGE_CALCULATOR_PYTHON} ${PROJECT_SOURCE_DIR}/web/make_page.py
          $<TARGET_FILE:age_calculator> ${PROJECT_VERSION}
          ${PROJECT_BINARY_DIR}/web ${ZOPFLI} ${NODE} ${AGE_CALCULATOR_NOTICE}
  DEPENDS age_calculator ${web_sources}
  COMMENT "Making the page and the module's release files")
add_custom_target(web_page ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/web/age_calculator-${PROJECT_VERSION}.html)
