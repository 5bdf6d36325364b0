# Eigen and LAPACK are the independent references of these tests.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(LAPACK REQUIRED)
target_link_libraries(${stem} PRIVATE Eigen3::Eigen LAPACK::LAPACK)
