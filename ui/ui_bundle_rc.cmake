# Writes the UI bundle's resource script (cmake -DLIST=... -DOUT=... -P ui_bundle_rc.cmake).
# LIST has a line per entry, tab-separated: `file NAME PATH` for an RCDATA resource, `icon SIZE
# PATH` for a PNG image of the application icon. The icon group is written directly, as
# RT_ICON resources holding the PNG files and the RT_GROUP_ICON directory over them (the layout
# of an .ico file's directory, with resource IDs in place of file offsets), so no .ico needs to
# be assembled first.
file(STRINGS ${LIST} lines)
# Language neutral: the bundle is the same for every language, and neutral is what the lookup
# tries first.
set(rc "// Generated from ${LIST}: the UI resource bundle and the application icon.\nLANGUAGE 0, 0\n")
set(icon_entries "")
set(icon_count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^file\t([^\t]+)\t(.+)$")
    # The name as a wide string: windres joins a narrow string with the narrow string before it
    # (the previous line's file name).
    string(APPEND rc "L\"${CMAKE_MATCH_1}\" RCDATA \"${CMAKE_MATCH_2}\"\n")
  elseif(line MATCHES "^icon\t([0-9]+)\t(.+)$")
    set(size ${CMAKE_MATCH_1})
    set(png ${CMAKE_MATCH_2})
    math(EXPR icon_count "${icon_count} + 1")
    file(SIZE ${png} bytes)
    # A directory entry's width and height are one byte each: 0 stands for 256 and above (the
    # image itself says how large it is).
    if(size GREATER_EQUAL 256)
      set(side 0)
    else()
      set(side ${size})
    endif()
    math(EXPR width_height "${side} + ${side} * 256")
    # RT_ICON is type 3; width|height, colours|reserved, planes, bits, size, resource ID.
    string(APPEND rc "${icon_count} 3 \"${png}\"\n")
    string(APPEND icon_entries ",\n  ${width_height}, 0, 1, 32, ${bytes}L, ${icon_count}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${LIST}: unreadable line: ${line}")
  endif()
endforeach()
if(icon_count EQUAL 0)
  message(FATAL_ERROR "${LIST}: no icon images")
endif()
# RT_GROUP_ICON (type 14), ID 1: the program's icon. Reserved, type 1 (icon), count.
string(APPEND rc "1 14\nBEGIN\n  0, 1, ${icon_count}${icon_entries}\nEND\n")
file(WRITE ${OUT}.tmp "${rc}")
file(RENAME ${OUT}.tmp ${OUT})
