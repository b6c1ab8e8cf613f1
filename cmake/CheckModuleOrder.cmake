# cmake -DSOURCE_DIR=<repository> -P CheckModuleOrder.cmake
# Fails when a file of src/<m>/ includes a module above <m> in PICORA_MODULE_ORDER, or when a
# folder of src/ is not in the list: the check that keeps the module graph free of cycles. A
# folder of a module with several (PICORA_MODULE_FOLDERS_<m>) counts as that module.
include(${CMAKE_CURRENT_LIST_DIR}/ModuleOrder.cmake)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.in)
set(faults "")
foreach(file IN LISTS files)
  picora_path_module(${file} module)
  list(FIND PICORA_MODULE_ORDER ${module} at)
  if(at EQUAL -1)
    list(APPEND faults "src/${file}: its module ${module} is not in PICORA_MODULE_ORDER")
    continue()
  endif()
  picora_module_includes(${SOURCE_DIR} ${file} includes)
  foreach(path IN LISTS includes)
    picora_path_module(${path} used)
    list(FIND PICORA_MODULE_ORDER ${used} used_at)
    if(used_at GREATER at)
      list(APPEND faults "src/${file}: #include \"${path}\": ${used} is above ${module}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "modules include modules above them (cmake/ModuleOrder.cmake):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "module order: ${count} files, no include goes up")
