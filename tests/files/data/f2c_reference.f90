! Reference values of Fortran intrinsics for the tests of the Fortran run-time support.
! The table f2c_reference.txt beside it is this program's output:
!   gfortran -O0 -o /tmp/f2c_reference f2c_reference.f90 && /tmp/f2c_reference > f2c_reference.txt
! One case a line: a tag, the operands and the result. Reals are written with 17 significant
! digits (they read back exactly); texts are written between '|' characters.
program f2c_reference
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  integer :: ix(9) = [-3, -2, -1, 0, 1, 2, 3, 7, 10]
  integer :: in(8) = [0, 1, 2, 3, 5, 9, -1, -2]
  real(dp) :: dx(8) = [2.0_dp, -2.0_dp, 0.5_dp, 3.0_dp, 1.1_dp, -0.7_dp, 10.0_dp, 1.0e-3_dp]
  integer :: dn(9) = [0, 1, 2, 3, 7, 31, -1, -2, -5]
  real(dp) :: px(6) = [2.0_dp, 10.0_dp, 0.3_dp, 1.0e10_dp, 5.0_dp, 7.25_dp]
  real(dp) :: py(6) = [0.5_dp, -2.5_dp, 1.7_dp, 0.1_dp, 3.0_dp, -0.75_dp]
  real(dp) :: mx(8) = [-7.0_dp, 7.0_dp, 5.5_dp, -5.5_dp, 1.0e10_dp, 0.75_dp, -100.25_dp, 3.0_dp]
  real(dp) :: my(8) = [2.0_dp, -2.0_dp, 1.5_dp, 1.5_dp, 3.0_dp, 0.25_dp, 8.0_dp, 7.0_dp]
  real(dp) :: sa(4) = [3.5_dp, -3.5_dp, 0.0_dp, -2.0_dp]
  real(dp) :: sb(4) = [1.0_dp, -1.0_dp, -4.0_dp, 0.0_dp]
  real(dp) :: nx(12) = [2.5_dp, -2.5_dp, 0.5_dp, -0.5_dp, 1.4999_dp, 3.7_dp, -3.7_dp, 0.0_dp, &
                        2147483646.5_dp, -2147483647.5_dp, 123456.5_dp, -0.49_dp]
  integer :: ia(8) = [7, -7, 7, -7, 0, 2147483647, -2147483647, 100]
  integer :: ib(8) = [2, 2, -2, -2, 5, 3, 7, -9]
  integer :: sha(8) = [1, 1, -1, 1, 1073741824, 12345, -12345, -2147483647]
  integer :: shb(8) = [1, 31, -1, -1, 1, -4, 3, -31]
  complex(dp) :: za(5), zb(5)
  integer :: i, j
  real(dp) :: f
  complex(dp) :: z

  do i = 1, size(ix)
    do j = 1, size(in)
      if (ix(i) == 0 .and. in(j) < 0) cycle
      write(*, '(A,3(1X,I0))') 'pow_ii', ix(i), in(j), ix(i)**in(j)
    end do
  end do
  do i = 1, size(dx)
    do j = 1, size(dn)
      f = dx(i)**dn(j)
      write(*, '(A,1X,ES25.17E3,1X,I0,1X,ES25.17E3)') 'pow_di', dx(i), dn(j), f
    end do
  end do
  do i = 1, size(px)
    write(*, '(A,3(1X,ES25.17E3))') 'pow_dd', px(i), py(i), px(i)**py(i)
  end do
  do i = 1, size(mx)
    write(*, '(A,3(1X,ES25.17E3))') 'dmod', mx(i), my(i), mod(mx(i), my(i))
  end do
  do i = 1, size(sa)
    do j = 1, size(sb)
      write(*, '(A,3(1X,ES25.17E3))') 'dsign', sa(i), sb(j), sign(sa(i), sb(j))
    end do
  end do
  do i = 1, size(nx)
    write(*, '(A,1X,ES25.17E3,1X,I0)') 'idnnt', nx(i), nint(nx(i))
    write(*, '(A,2(1X,ES25.17E3))') 'aint', nx(i), anint(nx(i))
  end do
  do i = 1, size(ia)
    write(*, '(A,4(1X,I0))') 'idiv1', ia(i), ib(i), ia(i) / ib(i), mod(ia(i), ib(i))
  end do
  do i = 1, size(sha)
    write(*, '(A,3(1X,I0))') 'shift', sha(i), shb(i), ishft(sha(i), shb(i))
  end do

  za = [(1.0_dp, 1.0_dp), (0.5_dp, -2.0_dp), (-1.0_dp, 0.0_dp), (3.0_dp, 4.0_dp), (2.0_dp, 0.0_dp)]
  zb = [(2.0_dp, 0.0_dp), (0.3_dp, 0.7_dp), (0.5_dp, 0.0_dp), (1.0_dp, 1.0_dp), (0.0_dp, 1.0_dp)]
  do i = 1, size(za)
    z = za(i)**zb(i)
    write(*, '(A,6(1X,ES25.17E3))') 'pow_zz', real(za(i)), aimag(za(i)), real(zb(i)), &
        aimag(zb(i)), real(z), aimag(z)
  end do

  call compare('AB', 'AB   ')
  call compare('AB', 'ABC')
  call compare('ABC', 'ABD')
  call compare('B', 'AAAA')
  call compare('', '   ')
  call compare('ab', 'AB')
  call compare('A B', 'A')
  call compare('A!', 'A')
  call compare('Z', 'a')
  call compare('HELLO', 'HELLO')

  call find('ABCABC', 'CA')
  call find('AB', '')
  call find('AB', 'ABC')
  call find('HELLO WORLD', 'O')
  call find('HELLO', 'LLO')
  call find('AAAB', 'AAB')
  call find('', '')
  call find('ABC', 'X')
  call find('ABC ', ' ')

contains

  subroutine compare(a, b)
    character(len=*), intent(in) :: a, b
    integer :: s
    s = 0
    if (llt(a, b)) s = -1
    if (lgt(a, b)) s = 1
    write(*, '(5A,I0)') 'cmp|', a, '|', b, '|', s
  end subroutine compare

  subroutine find(a, b)
    character(len=*), intent(in) :: a, b
    write(*, '(5A,I0)') 'indx|', a, '|', b, '|', index(a, b)
  end subroutine find

end program f2c_reference
