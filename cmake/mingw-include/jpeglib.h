// JUCE includes libjpeg inside a namespace of its own, after <windows.h>, whose rpcndr.h keeps jconfig.h from
// declaring libjpeg's `boolean` there: declare it as the same Windows type libjpeg was built with.
typedef unsigned char boolean;
#include_next <jpeglib.h>
