/*
 * Defines the shared pointer to the current marker edit, initially null.
 */
#include "Core/tChangeParameterMetka.h"

tChangeParameterMetka* metkaData = nullptr;
