# The release's version and date, written here only: the build, the manual
# page, the packages and the release command (packaging/dist.cmake) all read
# them from here. A release changes these two lines and adds an entry for
# them at the top of packaging/changelog; configuring fails, naming the field,
# until the changelog agrees.
set(AGE_CALCULATOR_VERSION 1.0.0)
set(AGE_CALCULATOR_RELEASE_DATE 2026-12-15)
