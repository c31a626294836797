# The Debian package, made by CPack from the install rules:
#   cmake --build <dir> && (cd <dir> && cpack -G DEB)
# scripts/package.sh does both for a Release build without tests.

set(FERROLUME_MAINTAINER "Ferrolume developers <ferrolume@users.noreply.github.com>"
  CACHE STRING "Maintainer named by the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrolume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ferrolume developers")
set(CPACK_PACKAGE_CONTACT ${FERROLUME_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_notes.cmake)
# Directories CPack creates get the usual 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FERROLUME_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${FERROLUME_HOMEPAGE})
# Library dependencies come from the binaries themselves (dpkg-shlibdeps),
# Qt's PDF libraries for the preview among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not show: the interface draws its icons with emoji
# glyphs, shows Qt's own dialogs in Spanish, and cannot open a window without
# Qt's platform plugins, which Qt itself only recommends. The preview shows
# images through Qt's format plugins (JPEG, GIF and ICO come with Qt; WebP,
# TIFF and the others with the extra plugins).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-noto-color-emoji, qt6-translations-l10n, qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keeps your files in encrypted vault folders
Ferrolume keeps files in encrypted vault folders (baúles). Argon2id turns
the master password into a key that wraps a random data key; the data key
seals a manifest and every stored file with AES-256-GCM.
.
The desktop application imports files (optionally shredding the originals),
exports them after an integrity check and locks vaults by hand, all at once,
after inactivity and on closing. Its interface is in Spanish.
.
ferrolume-cli works on the same vault folders from a terminal.")

include(CPack)
