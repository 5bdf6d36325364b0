# Eigen is the independent reference of the line, plane, circle and sphere fits.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(${stem} PRIVATE Eigen3::Eigen)
