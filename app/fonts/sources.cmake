# The bundled CJK faces (see cjk_subset.py), cut at build time from Debian's fonts-noto-cjk with
# fontTools (python3-fonttools, which only Debian's own interpreter imports) and compiled in as
# :/fonts/.
find_program(TOLVARIN_FONTTOOLS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(TOLVARIN_NOTO_CJK_DIR /usr/share/fonts/opentype/noto CACHE PATH "Where fonts-noto-cjk keeps its faces")
set(cjk_subset ${CMAKE_CURRENT_LIST_DIR}/cjk_subset.py)
set(cjk_fonts_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${cjk_fonts_dir})

# The drawn texts: the catalogue and the literals of the views and the C++ (comments too, which
# only adds a few glyphs).
file(GLOB_RECURSE cjk_text_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.qml ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
  ${CMAKE_SOURCE_DIR}/host/*.cpp ${CMAKE_SOURCE_DIR}/host/*.h)
list(PREPEND cjk_text_sources ${CMAKE_SOURCE_DIR}/app/l10n/texts.json)
add_custom_command(
  OUTPUT ${cjk_fonts_dir}/characters.txt
  COMMAND ${TOLVARIN_FONTTOOLS_PYTHON} ${cjk_subset} characters ${cjk_fonts_dir}/characters.txt ${cjk_text_sources}
  DEPENDS ${cjk_subset} ${cjk_text_sources}
  COMMENT "Collecting the characters of the client's texts"
  VERBATIM)

set(cjk_faces)
foreach(weight Regular Bold)
  add_custom_command(
    OUTPUT ${cjk_fonts_dir}/TolvarinSansCJK-${weight}.otf
    COMMAND ${TOLVARIN_FONTTOOLS_PYTHON} ${cjk_subset} face ${cjk_fonts_dir}/characters.txt
            ${TOLVARIN_NOTO_CJK_DIR}/NotoSansCJK-${weight}.ttc "Tolvarin Sans CJK"
            ${cjk_fonts_dir}/TolvarinSansCJK-${weight}.otf
    DEPENDS ${cjk_subset} ${cjk_fonts_dir}/characters.txt ${TOLVARIN_NOTO_CJK_DIR}/NotoSansCJK-${weight}.ttc
    COMMENT "Cutting Noto Sans CJK SC ${weight} down to the client's characters"
    VERBATIM)
  list(APPEND cjk_faces ${cjk_fonts_dir}/TolvarinSansCJK-${weight}.otf)
endforeach()

qt_add_resources(tolvarin_app tolvarin_fonts
  PREFIX /fonts
  BASE ${cjk_fonts_dir}
  FILES ${cjk_faces})
target_sources(tolvarin_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app_fonts.h ${CMAKE_CURRENT_LIST_DIR}/app_fonts.cpp)
