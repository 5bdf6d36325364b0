# Eigen's splines evaluate the curves of these tests.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(${stem} PRIVATE Eigen3::Eigen)
