# The Debian package: `cpack -G DEB` in a build folder (a Release build is the one to ship)
# packs what the install step installs below /usr. The libraries' packages come from
# dpkg-shlibdeps; the fonts the program links to, the OpenGL driver it loads and the SVG
# loader its cursors need are named here.
include(ZqFonts)
zq_font_packages(_font_packages)
string(REPLACE ";" ", " _font_depends "${_font_packages}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zqstudio)
set(CPACK_PACKAGE_VENDOR "ZQ Studio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host program for ZQ, Lumra and Oskera fused-filament 3D printers")
set(CPACK_PACKAGE_DESCRIPTION
    "ZQ Studio opens STL, OBJ, 3MF and other models, arranges them on the build plate, slices them\nwith the printer's materials and sends the task to a printer over USB or the network.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ZQ Studio developers")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own library beside the program is found in the build tree, not in a Debian package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src/glyptor)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_font_depends}, libgl1-mesa-dri, librsvg2-common, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils")
include(CPack)
