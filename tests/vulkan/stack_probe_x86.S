// int32_t CallMeasuringStack(const void* function, uint32_t argumentBytes, uint32_t* result):
// pushes argumentBytes of zeros as a stdcall caller would, calls the function, stores its EAX in
// *result, and returns ESP after the call minus ESP before the pushes: 0 when the callee popped
// exactly what was pushed, negative when it popped too little. The stack is restored either way.
    .text
    .globl _CallMeasuringStack
_CallMeasuringStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl %esp, %esi
    movl 12(%ebp), %ecx
    shrl $2, %ecx
1:
    testl %ecx, %ecx
    jz 2f
    pushl $0
    decl %ecx
    jmp 1b
2:
    call *8(%ebp)
    movl 16(%ebp), %edx
    movl %eax, (%edx)
    movl %esp, %eax
    subl %esi, %eax
    movl %esi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
