# The package's "NFonts" folder: the font names the program looks up, each a link to a font
# of a Debian font package, with the package's licence (its copyright file) beside it. The
# fonts are never copied into the source tree; the Debian package depends on the font
# packages instead of carrying them.
#
# name in NFonts | font file | Debian package
#   Monaco_Yahei.ttf      labels of the 3D view, default set  | WenQuanYi Micro Hei
#   Malgun Gothic.ttf     labels, Korean set                   | WenQuanYi Micro Hei
#   苹方.ttf              the text solid's own font            | WenQuanYi Micro Hei
#   Courier MonoThai.ttf  labels, Thai set; text solids         | TlwgMono
#   DejaVu Sans.ttf       an editor font for Latin, Greek, Cyrillic | DejaVu Sans
set(ZQ_FONT_TABLE
    "Monaco_Yahei|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc|fonts-wqy-microhei"
    "Malgun Gothic|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc|fonts-wqy-microhei"
    "苹方|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc|fonts-wqy-microhei"
    "Courier MonoThai|/usr/share/fonts/truetype/tlwg/TlwgMono.ttf|fonts-tlwg-mono-ttf"
    "DejaVu Sans|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|fonts-dejavu-core")

# Fonts the pages name in their style sheets, found through fontconfig: the package depends on
# them but links none into "NFonts" (the 3D view and the editors offer what is there).
#   Loma   the pages' Thai text, proportional with stacked marks | fonts-tlwg-loma-ttf
set(ZQ_PAGE_FONT_PACKAGES fonts-tlwg-loma-ttf)

# The Debian packages of the table and of the pages, once each.
function(zq_font_packages out)
    set(_packages ${ZQ_PAGE_FONT_PACKAGES})
    foreach(_row IN LISTS ZQ_FONT_TABLE)
        string(REPLACE "|" ";" _fields "${_row}")
        list(GET _fields 2 _package)
        list(APPEND _packages ${_package})
    endforeach()
    list(REMOVE_DUPLICATES _packages)
    set(${out} ${_packages} PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DNFONTS=<folder> -P ZqFonts.cmake): writes the folder.
if(CMAKE_SCRIPT_MODE_FILE AND NFONTS)
    file(REMOVE_RECURSE "${NFONTS}")
    file(MAKE_DIRECTORY "${NFONTS}")
    foreach(_row IN LISTS ZQ_FONT_TABLE)
        string(REPLACE "|" ";" _fields "${_row}")
        list(GET _fields 0 _name)
        list(GET _fields 1 _file)
        list(GET _fields 2 _package)
        if(NOT EXISTS "${_file}")
            message(WARNING "font ${_file} missing: install ${_package} (scripts/install-deps)")
            continue()
        endif()
        file(CREATE_LINK "${_file}" "${NFONTS}/${_name}.ttf" SYMBOLIC)
        set(_copyright "/usr/share/doc/${_package}/copyright")
        if(EXISTS "${_copyright}")
            file(COPY_FILE "${_copyright}" "${NFONTS}/${_package}.copyright.txt" ONLY_IF_DIFFERENT)
        else()
            message(WARNING "licence of ${_package} missing: ${_copyright}")
        endif()
    endforeach()
endif()
