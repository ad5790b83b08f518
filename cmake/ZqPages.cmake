# zq_encipher_page_tree(<target> SOURCE <folder> OUTPUT <folder> KEYS <keys.json>): a target
# that writes the enciphered page folder from the page sources with encipher_pages, again
# whenever a source file or the keys change.
function(zq_encipher_page_tree target)
    cmake_parse_arguments(ARG "" "SOURCE;OUTPUT;KEYS" "" ${ARGN})
    file(GLOB_RECURSE _pages CONFIGURE_DEPENDS ${ARG_SOURCE}/*)
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
    add_custom_command(OUTPUT ${_stamp}
        COMMAND encipher_pages ${ARG_KEYS} ${ARG_SOURCE} ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
        DEPENDS encipher_pages ${_pages} ${ARG_KEYS}
        COMMENT "Enciphering the pages of ${ARG_SOURCE}"
        VERBATIM)
    add_custom_target(${target} DEPENDS ${_stamp})
endfunction()
