/* The print queue of the walks' scratch folder (walk/scratch.h): a command lp that takes every
   job by ending at once with status 0. A walk that prints (the output validation's maintenance
   dumps to the line printer on leaving) hands its file to lp; started thousands of times in a
   walk, a program of a few instructions costs a fraction of a shell's start. */
void _start(void)
{
    __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
    __builtin_unreachable();
}
