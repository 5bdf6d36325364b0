/* Eigen's decompositions and solvers as the math tests use them for reference values, compiled
   once in their own library: each one instantiated in a test source cost seconds of its compile
   time, and the same few were instantiated in many sources. Each function is the Eigen call
   named beside it, on exactly the matrix types given, so the values are Eigen's own. A call with
   other types fails to compile rather than converting silently to another instantiation. */
#ifndef KV_TESTS_MATH_EIGEN_REFERENCE_H
#define KV_TESTS_MATH_EIGEN_REFERENCE_H

#include <Eigen/Dense>

#include <complex>
#include <vector>

namespace eref {

using Matrix32d = Eigen::Matrix<double, 3, 2>;
using Matrix43d = Eigen::Matrix<double, 4, 3>;
using Matrix272d = Eigen::Matrix<double, 27, 2>;
using Vector27d = Eigen::Matrix<double, 27, 1>;

/* Only the overloads below exist. */
template <class A, class B> void col_piv_qr_solve(const A &, const B &) = delete;
template <class A, class B> void full_piv_lu_solve(const A &, const B &) = delete;
template <class A, class B> void partial_piv_lu_solve(const A &, const B &) = delete;
template <class A> void partial_piv_lu_determinant(const A &) = delete;
template <class A> void full_piv_lu_rcond(const A &) = delete;
template <class A> void inverse(const A &) = delete;

/* PolynomialSolver<double, Dynamic> of the coefficients, ascending: all roots, and the real ones
   (realRoots with the given threshold on the imaginary part). */
std::vector<std::complex<double>> polynomial_roots(const std::vector<double> &ascending);
std::vector<double> polynomial_real_roots(const std::vector<double> &ascending, double threshold);

/* a.colPivHouseholderQr().solve(b) */
Eigen::Vector2d col_piv_qr_solve(const Matrix32d &a, const Eigen::Vector3d &b);
Eigen::Vector2d col_piv_qr_solve(const Matrix272d &a, const Vector27d &b);

/* a.fullPivLu().solve(b) */
Matrix43d full_piv_lu_solve(const Eigen::Matrix4d &a, const Matrix43d &b);
Eigen::Vector4d full_piv_lu_solve(const Eigen::Matrix4d &a, const Eigen::Vector4d &b);
Eigen::VectorXd full_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b);

/* FullPivLU<Matrix4d>(a).rcond() */
double full_piv_lu_rcond(const Eigen::Matrix4d &a);

/* a.partialPivLu().solve(b), a.partialPivLu().determinant() */
Eigen::Vector3d partial_piv_lu_solve(const Eigen::Matrix3d &a, const Eigen::Vector3d &b);
Eigen::VectorXd partial_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b);
Eigen::MatrixXd partial_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b);
double partial_piv_lu_determinant(const Eigen::MatrixXd &a);

/* a.inverse() */
Eigen::MatrixXd inverse(const Eigen::MatrixXd &a);

/* a.llt().matrixL(), a.llt().solve(b) */
Eigen::MatrixXd llt_lower(const Eigen::MatrixXd &a);
Eigen::VectorXd llt_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b);

/* Eigenvalues (ascending) and eigenvectors (columns) of SelfAdjointEigenSolver<MatrixXd>(a) and
   of GeneralizedSelfAdjointEigenSolver<MatrixXd>(a, b). */
struct Eigensystem {
    Eigen::VectorXd values;
    Eigen::MatrixXd vectors;
};
Eigensystem self_adjoint_eigen(const Eigen::MatrixXd &a);
Eigensystem generalized_self_adjoint_eigen(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b);

/* JacobiSVD<MatrixXd>(a, ComputeFullV): the singular values and V. */
struct SingularValues {
    Eigen::VectorXd values;
    Eigen::MatrixXd v;
};
SingularValues jacobi_svd_full_v(const Eigen::MatrixXd &a);

} // namespace eref

#endif
