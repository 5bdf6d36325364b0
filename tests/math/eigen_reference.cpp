/*
 * Gives the math tests reference values by forwarding each call to one Eigen decomposition or
 * solver. No state is shared: every function factors its own input afresh and returns results by
 * value. Solver status is never checked, so callers must meet each factorization's preconditions.
 */
#include "eigen_reference.h"

#include <unsupported/Eigen/Polynomials>

namespace eref {

namespace {

Eigen::VectorXd coefficient_vector(const std::vector<double> &ascending)
{
    Eigen::VectorXd coefficients(ascending.size());
    for (size_t i = 0; i < ascending.size(); ++i)
        coefficients[Eigen::Index(i)] = ascending[i];
    return coefficients;
}

} // namespace

// The last coefficient must be nonzero because Eigen divides by it to build the companion matrix.
// For example, {6, -5, 1} means 6 - 5x + x², with roots 2 and 3.
std::vector<std::complex<double>> polynomial_roots(const std::vector<double> &ascending)
{
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(coefficient_vector(ascending));
    std::vector<std::complex<double>> r;
    for (Eigen::Index i = 0; i < solver.roots().size(); ++i)
        r.push_back(solver.roots()[i]);
    return r;
}

std::vector<double> polynomial_real_roots(const std::vector<double> &ascending, double threshold)
{
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(coefficient_vector(ascending));
    std::vector<double> r;
    // Keeps the real part of roots whose absolute imaginary part is strictly below the threshold,
    // so zero rejects even exact real roots.
    solver.realRoots(r, threshold);
    return r;
}

Eigen::Vector2d col_piv_qr_solve(const Matrix32d &a, const Eigen::Vector3d &b)
{
    // Three equations in two unknowns generally have no exact solution, so this gives the
    // least-squares one.
    return a.colPivHouseholderQr().solve(b);
}

Eigen::Vector2d col_piv_qr_solve(const Matrix272d &a, const Vector27d &b)
{
    return a.colPivHouseholderQr().solve(b);
}

Matrix43d full_piv_lu_solve(const Eigen::Matrix4d &a, const Matrix43d &b)
{
    return a.fullPivLu().solve(b);
}

Eigen::Vector4d full_piv_lu_solve(const Eigen::Matrix4d &a, const Eigen::Vector4d &b)
{
    return a.fullPivLu().solve(b);
}

Eigen::VectorXd full_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b)
{
    return a.fullPivLu().solve(b);
}

double full_piv_lu_rcond(const Eigen::Matrix4d &a)
{
    Eigen::FullPivLU<Eigen::Matrix4d> lu(a);
    return lu.rcond();
}

Eigen::Vector3d partial_piv_lu_solve(const Eigen::Matrix3d &a, const Eigen::Vector3d &b)
{
    return a.partialPivLu().solve(b);
}

Eigen::VectorXd partial_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b)
{
    return a.partialPivLu().solve(b);
}

Eigen::MatrixXd partial_piv_lu_solve(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b)
{
    return a.partialPivLu().solve(b);
}

double partial_piv_lu_determinant(const Eigen::MatrixXd &a)
{
    // Multiplies U's diagonal and the sign of the row permutation.
    return a.partialPivLu().determinant();
}

Eigen::MatrixXd inverse(const Eigen::MatrixXd &a)
{
    return a.inverse();
}

Eigen::MatrixXd llt_lower(const Eigen::MatrixXd &a)
{
    // Reads only the lower triangle of a, which must be positive definite.
    return a.llt().matrixL();
}

Eigen::VectorXd llt_solve(const Eigen::MatrixXd &a, const Eigen::VectorXd &b)
{
    return a.llt().solve(b);
}

Eigensystem self_adjoint_eigen(const Eigen::MatrixXd &a)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(a);
    return {es.eigenvalues(), es.eigenvectors()};
}

Eigensystem generalized_self_adjoint_eigen(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b)
{
    // Solves a·x = λ·b·x; b must be positive definite, and the eigenvectors satisfy VᵀbV = I.
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> es(a, b);
    return {es.eigenvalues(), es.eigenvectors()};
}

SingularValues jacobi_svd_full_v(const Eigen::MatrixXd &a)
{
    // Full V is square even for wide input: a 3x5 matrix gives three singular values, descending,
    // and a 5x5 V whose last columns span the null space.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    return {svd.singularValues(), svd.matrixV()};
}

} // namespace eref
