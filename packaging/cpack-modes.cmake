# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack before and after it packs (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS): the modes in the package are those Debian
# expects, whatever the umask of whoever builds it. The install rules already
# give each file its mode; folders and the members of the .deb would follow
# the umask.
if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before: every folder of the staged install 0755.
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
    set(folders "")
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
            list(APPEND folders "${entry}")
        endif()
    endforeach()
    file(CHMOD ${folders} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
    # After: each member of each .deb (an ar archive) 0644, as dpkg-deb
    # writes them. An ar member header is 60 characters with the octal mode
    # in characters 40 to 47 and the size in 48 to 57; data is padded to an
    # even length.
    set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
    file(WRITE "${mode_file}" "100644  ")
    foreach(deb IN LISTS CPACK_PACKAGE_FILES)
        file(SIZE "${deb}" deb_size)
        set(offset 8)
        while(offset LESS deb_size)
            file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
            string(SUBSTRING "${header}" 48 10 member_size)
            string(STRIP "${member_size}" member_size)
            if(NOT member_size MATCHES "^[0-9]+$")
                message(FATAL_ERROR "${deb}: no ar member header at ${offset}")
            endif()
            math(EXPR mode_at "${offset} + 40")
            execute_process(COMMAND dd "of=${deb}" bs=1 seek=${mode_at} count=8 conv=notrunc status=none
                            INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
            math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
        endwhile()
    endforeach()
endif()
