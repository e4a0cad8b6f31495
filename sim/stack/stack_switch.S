// SPDX-License-Identifier: BSD-2-Clause-Patent
// Stack switches between the host and the module's painted stack (i686, cdecl).
//
// PtpCallOnStack runs a module function on another stack; the host stubs run host code that the
// module calls on the host's stack, so that no host frame lands on the module's. Both describe their
// frames with CFI so that an exception thrown by host code (a platform reset) unwinds across them.

#define STUB_SIZE 16
#define POOL_BASE 16

        .text

// UINT64 PtpCallOnStack (void *NewSp, const void *Fn, const UINT32 *Args, UINT32 Count)
// With NewSp null the call stays on the current stack. Otherwise the host's stack pointer from here on
// is left in PtpHostSp, where the stubs continue host code while the module runs.
        .globl  PtpCallOnStack
        .type   PtpCallOnStack, @function
PtpCallOnStack:
        .cfi_startproc
        pushl   %ebp
        .cfi_def_cfa_offset 8
        .cfi_offset %ebp, -8
        movl    %esp, %ebp
        .cfi_def_cfa_register %ebp
        pushl   %esi
        .cfi_offset %esi, -12
        movl    8(%ebp), %eax
        movl    16(%ebp), %esi
        movl    20(%ebp), %ecx
        testl   %eax, %eax
        jz      1f
        movl    %esp, %gs:PtpHostSp@ntpoff
        movl    %eax, %esp
1:      leal    (,%ecx,4), %edx
        subl    %edx, %esp
        andl    $-16, %esp
2:      testl   %ecx, %ecx
        jz      3f
        decl    %ecx
        movl    (%esi,%ecx,4), %edx
        movl    %edx, (%esp,%ecx,4)
        jmp     2b
3:      call    *12(%ebp)
        leal    -4(%ebp), %esp
        popl    %esi
        .cfi_restore %esi
        popl    %ebp
        .cfi_restore %ebp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_endproc
        .size   PtpCallOnStack, .-PtpCallOnStack

// Entered by a jump from a stub with the entry number in %eax; %esp holds the module's return
// address, its arguments above it. From the module's stack (and only from there) it moves to
// PtpHostSp, then calls PtpHostDispatch (Entry, ModuleSp) and returns its EDX:EAX to the module.
// On the host's stack it keeps [module stack pointer][module's %ebx], %ebx pointing at them: the
// frame's CFA is the module stack pointer + 4, wherever %esp is.
        .globl  PtpHostCommon
        .type   PtpHostCommon, @function
PtpHostCommon:
        .cfi_startproc
        movl    %esp, %ecx
        movl    %gs:PtpHostSp@ntpoff, %edx
        testl   %edx, %edx
        jz      1f
        cmpl    %gs:PtpRegionLo@ntpoff, %esp
        jb      1f
        cmpl    %gs:PtpRegionHi@ntpoff, %esp
        jae     1f
        movl    %edx, %esp
1:      pushl   %ebx
        pushl   %ecx
        movl    %esp, %ebx
        // CFA = *(%ebx) + 4; the module's %ebx is at %ebx + 4.
        .cfi_escape 0x0f, 0x05, 0x73, 0x00, 0x06, 0x23, 0x04
        .cfi_escape 0x10, 0x03, 0x02, 0x73, 0x04
        andl    $-16, %esp
        subl    $8, %esp
        pushl   %ecx
        pushl   %eax
        call    PtpHostDispatch
        movl    (%ebx), %ecx
        movl    4(%ebx), %ebx
        .cfi_def_cfa %ecx, 4
        .cfi_restore %ebx
        movl    %ecx, %esp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_endproc
        .size   PtpHostCommon, .-PtpHostCommon

// The pool: stub k passes entry POOL_BASE + k. Each stub is STUB_SIZE bytes.
#define STUB(k)    .balign STUB_SIZE; movl $(POOL_BASE + (k)), %eax; jmp PtpHostCommon;
#define STUB4(k)   STUB(k) STUB((k) + 1) STUB((k) + 2) STUB((k) + 3)
#define STUB16(k)  STUB4(k) STUB4((k) + 4) STUB4((k) + 8) STUB4((k) + 12)
#define STUB64(k)  STUB16(k) STUB16((k) + 16) STUB16((k) + 32) STUB16((k) + 48)
        .globl  PtpHostStubPool
        .balign STUB_SIZE
PtpHostStubPool:
        STUB64(0)
        STUB64(64)
        STUB64(128)

// The hardware seam: the module links these names; each enters the host as its entry number, which
// sim/machine/hw_sim.cpp forwards by.
#include "module/platform/hw_seam.h"
#define SEAM(name, k, returns, parameters) .globl name; .type name, @function; name: movl $(k), %eax; jmp PtpHostCommon; .size name, .-name;
        PTP_HW_SEAM (SEAM)

        .section .note.GNU-stack,"",@progbits
