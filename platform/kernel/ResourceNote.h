// Embeds a compiled resource file in the library being built, as the note that
// ResourceImage.h reads. One source file of the library says
//     TARN_RESOURCE_NOTE("path/of/the/file.res")
// at namespace scope; the build makes that file (cmake/TarnResources.cmake).
#pragma once

#define TARN_RESOURCE_NOTE(file)                                                                   \
    __asm__(".pushsection .note.tarn.resources,\"a\",@note\n"                                      \
            ".balign 4\n"                                                                          \
            ".long 5\n"                                                                            \
            ".long 2f - 1f\n"                                                                      \
            ".long 0x52535243\n"                                                                   \
            ".asciz \"Tarn\"\n"                                                                    \
            ".balign 4\n"                                                                          \
            "1:\n"                                                                                 \
            ".incbin \"" file "\"\n"                                                               \
            "2:\n"                                                                                 \
            ".balign 4\n"                                                                          \
            ".popsection\n");
