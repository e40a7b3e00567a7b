# Run with the working directory set to the icons' folder, so the archive
# holds bare file names. OUTPUT and NAMES (a ;-list) come from the caller.
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS ${NAMES} FORMAT zip MTIME "2026-01-01 00:00:00")
