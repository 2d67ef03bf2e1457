# The program's installation, and the install record that tells the program
# it is installed and where its data lies (src/app/application/InstallRecord.h): the
# build folder gets its own when it is configured, an installed tree its own
# when `cmake --install` runs.
#
# Installed layout (under the prefix):
#   bin/pennet                              the program
#   share/pennet/                           its data folder: the record,
#     pennet-install.ini                    "resources" (skins, icons,
#     resources/ Kordex_Lib/ manual/        cursors), the sample library
#                                           and the manual
#   share/applications/pennet.desktop       the desktop menu's entry
#   share/mime/packages/pennet.xml          the page file type ("*.z4g")
#   share/icons/hicolor/256x256/apps/pennet.png
include(GNUInstallDirs)
set(PENNET_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/pennet)

# The build folder's record keeps its first date, so reconfiguring does not
# make the installation look new.
set(PENNET_INSTALL_RECORD ${PROJECT_BINARY_DIR}/pennet-install.ini)
set(PENNET_INSTALL_DATE "")
if(EXISTS ${PENNET_INSTALL_RECORD})
  file(STRINGS ${PENNET_INSTALL_RECORD} PENNET_INSTALL_DATE_LINE REGEX "^InstDate=")
  string(REGEX REPLACE "^InstDate=" "" PENNET_INSTALL_DATE "${PENNET_INSTALL_DATE_LINE}")
endif()
if(PENNET_INSTALL_DATE STREQUAL "")
  string(TIMESTAMP PENNET_INSTALL_DATE "%Y-%m-%dT%H:%M:%S")
endif()
file(CONFIGURE OUTPUT ${PENNET_INSTALL_RECORD}
     CONTENT "[INSTALL]\nInstDir=${PROJECT_BINARY_DIR}\nInstDate=${PENNET_INSTALL_DATE}\n")

# An installed program finds the record in its data folder, this far from
# its own folder.
file(RELATIVE_PATH PENNET_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/pennet)
target_compile_definitions(pennet_app PRIVATE PENNET_DATA_FROM_PROGRAM="${PENNET_DATA_FROM_PROGRAM}")

install(TARGETS pennet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources DESTINATION ${PENNET_INSTALL_DATADIR})

# The desktop entry names the installed program by its full path, so the
# menu starts it whatever the PATH holds: it is written when the prefix is
# known, at install time (`--prefix` may change it).
install(CODE "set(PENNET_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/pennet.desktop.in\")
  set(PENNET_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(PENNET_INSTALL_APPDIR \"${CMAKE_INSTALL_DATADIR}/applications\")")
install(CODE [[
  foreach(folder BINDIR APPDIR)
    if(NOT IS_ABSOLUTE "${PENNET_INSTALL_${folder}}")
      set(PENNET_INSTALL_${folder} "${CMAKE_INSTALL_PREFIX}/${PENNET_INSTALL_${folder}}")
    endif()
  endforeach()
  set(PENNET_INSTALLED_PROGRAM "${PENNET_INSTALL_BINDIR}/pennet")
  message(STATUS "Installing: ${PENNET_INSTALL_APPDIR}/pennet.desktop")
  configure_file("${PENNET_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${PENNET_INSTALL_APPDIR}/pennet.desktop" @ONLY)
]])
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pennet-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME pennet.xml)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/pennet.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

install(CODE "set(PENNET_INSTALL_DATADIR \"${PENNET_INSTALL_DATADIR}\")")
install(CODE [[
  string(TIMESTAMP PENNET_INSTALL_NOW "%Y-%m-%dT%H:%M:%S")
  if(IS_ABSOLUTE "${PENNET_INSTALL_DATADIR}")
    set(PENNET_INSTALL_FOLDER "${PENNET_INSTALL_DATADIR}")
  else()
    set(PENNET_INSTALL_FOLDER "${CMAKE_INSTALL_PREFIX}/${PENNET_INSTALL_DATADIR}")
  endif()
  message(STATUS "Installing: ${PENNET_INSTALL_FOLDER}/pennet-install.ini")
  file(WRITE "$ENV{DESTDIR}${PENNET_INSTALL_FOLDER}/pennet-install.ini"
       "[INSTALL]\nInstDir=${PENNET_INSTALL_FOLDER}\nInstDate=${PENNET_INSTALL_NOW}\n")
  # Installed straight into its place (no staging folder), the desktop
  # learns the new file type and menu entry now; a package's own scripts do
  # this otherwise.
  if("$ENV{DESTDIR}" STREQUAL "")
    get_filename_component(PENNET_SHARE "${PENNET_INSTALL_FOLDER}" DIRECTORY)
    find_program(PENNET_UPDATE_MIME update-mime-database)
    find_program(PENNET_UPDATE_DESKTOP update-desktop-database)
    if(PENNET_UPDATE_MIME)
      execute_process(COMMAND ${PENNET_UPDATE_MIME} "${PENNET_SHARE}/mime" OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(PENNET_UPDATE_DESKTOP)
      execute_process(COMMAND ${PENNET_UPDATE_DESKTOP} "${PENNET_SHARE}/applications" OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
