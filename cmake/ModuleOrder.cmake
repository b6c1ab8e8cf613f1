# The modules from the bottom up. A module uses (includes, links) only modules before it in this
# list, so the graph has no cycles. src/<m>/qt is the module <m>_qt. A new module goes in here.
#   foundation:  glo bin utl os win thr
#   records:     doc geo jnl gdb
#   dialogs and reports: afx gdi dio xml err tui
#   map container: dsk
#   links:       spo iol ios ioa iou (ioa's serial discovery opens serial links; the USB
#                receiver list opens application channels)
#   data types, images, maps, back-ends, devices: iog ftx adm bio tdb mpl (with
#                its tile reader, src/mdb) mdr ps1 plm usb ppd xfr gdx
#   the program's library, the Qt parts, and the executable's own main.cpp (Picora) on top
set(PICORA_MODULE_ORDER
  glo bin utl os win thr
  doc geo jnl gdb
  afx gdi dio xml err tui
  dsk
  spo iol ios ioa iou
  iog ftx adm bio tdb mpl mdr ps1 plm usb ppd xfr gdx
  app
  gdi_qt afx_qt err_qt tui_qt ppd_qt gdx_qt app_qt
  Picora)

# A folder per namespace, one library where two namespaces call each other: such a module lists
# its folders in PICORA_MODULE_FOLDERS_<module>, its own first; every other module is its folder.
# The map library (mpl) and its tile reader (mdb) call each other.
set(PICORA_MODULE_FOLDERS_mpl mpl mdb)

# Sets `out` to the module that src/<folder> belongs to (<module>_qt for <module>/qt).
function(picora_folder_module folder out)
  set(qt "")
  if(folder MATCHES "^(.*)_qt$")
    set(folder ${CMAKE_MATCH_1})
    set(qt _qt)
  endif()
  set(module ${folder})
  foreach(candidate IN LISTS PICORA_MODULE_ORDER)
    list(FIND PICORA_MODULE_FOLDERS_${candidate} ${folder} at)
    if(NOT at EQUAL -1)
      set(module ${candidate})
    endif()
  endforeach()
  set(${out} ${module}${qt} PARENT_SCOPE)
endfunction()

# Sets `out` to the module that src/<path> belongs to (a path relative to src/, the same as
# written in an #include). The executable's entry point, app/main.cpp, chooses the user
# interface: it is the module Picora, above every other.
function(picora_path_module path out)
  string(REGEX MATCH "^([a-z0-9]+)/(qt/)?" ignored "${path}")
  set(folder ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_2)
    set(folder ${folder}_qt)
  endif()
  picora_folder_module(${folder} module)
  if(path STREQUAL "app/main.cpp")
    set(module Picora)
  endif()
  set(${out} ${module} PARENT_SCOPE)
endfunction()

# Sets `out` to the paths that src/<file> includes from a module (`#include "<folder>/..."`).
function(picora_module_includes source_dir file out)
  file(STRINGS ${source_dir}/src/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z0-9]+/")
  set(paths "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" ignored "${line}")
    list(APPEND paths ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Fails the configuration when `module` is not in the list or `dep` is above it.
function(picora_check_module_dep module dep)
  list(FIND PICORA_MODULE_ORDER ${module} at)
  list(FIND PICORA_MODULE_ORDER ${dep} dep_at)
  if(at EQUAL -1)
    message(FATAL_ERROR "module ${module} is not in PICORA_MODULE_ORDER (cmake/ModuleOrder.cmake): place it above the modules it uses")
  endif()
  if(dep_at EQUAL -1)
    message(FATAL_ERROR "module ${dep} is not in PICORA_MODULE_ORDER (cmake/ModuleOrder.cmake)")
  endif()
  if(dep_at GREATER at)
    message(FATAL_ERROR "module ${module} depends on ${dep}, which is above it in PICORA_MODULE_ORDER (cmake/ModuleOrder.cmake)")
  endif()
endfunction()
