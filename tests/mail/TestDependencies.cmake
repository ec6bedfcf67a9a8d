# The compose window's drop scenario drags files from another program.
if(label STREQUAL "desktop")
  add_dependencies(${exe} zelk_file_drag_source)
endif()
