# Copies data files of the sources into a folder of the plugin bundle's Contents/Resources/. The folder
# is laid out afresh on each copy, so a file removed from the sources leaves the bundle too. Creates the
# custom target TARGET; the plugin target depends on it.
#   solvarinde_bundle_resources(TARGET FOLDER COMMENT FILE...)
function(solvarinde_bundle_resources target folder comment)
  set(files ${ARGN})
  set(bundle_folder ${SOLVARINDE_BUNDLE_DIR}/Contents/Resources/${folder})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  set(bundle_files)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    list(APPEND bundle_files ${bundle_folder}/${name})
  endforeach()
  set(copy_files)
  if(files)
    set(copy_files COMMAND ${CMAKE_COMMAND} -E copy ${files} ${bundle_folder})
  endif()
  add_custom_command(
      OUTPUT ${stamp} ${bundle_files}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${bundle_folder}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_folder}
      ${copy_files}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files}
      COMMENT "${comment}"
      VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
endfunction()
