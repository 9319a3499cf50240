// macOS declares the locale-taking conversions (strtod_l) here; glibc in <stdlib.h>.
#pragma once
#include <locale.h>
#include <stdlib.h>
