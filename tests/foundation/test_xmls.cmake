# The XML reader is compared with expat on documents of the subset both accept.
find_package(EXPAT REQUIRED)
target_link_libraries(${stem} PRIVATE EXPAT::EXPAT)
