# One small library built twice: beside the test program (found through the executable's
# directory) and in a folder of its own, from which the tests copy it where they need it. The
# program exports its own symbols so that the library can call back into it.
foreach(lib ldr_plugin ldr_beside_exe)
  add_library(${lib} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/foundation/ldr_plugin.c)
  set_target_properties(${lib} PROPERTIES PREFIX "" C_VISIBILITY_PRESET default)
endforeach()
set_target_properties(ldr_plugin PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/ldr)
set_target_properties(ldr_beside_exe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(${stem} ldr_plugin ldr_beside_exe)
set_target_properties(${stem} PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(${stem} PRIVATE KV_LDR_PLUGIN="$<TARGET_FILE:ldr_plugin>")
