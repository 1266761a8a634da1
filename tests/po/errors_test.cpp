#include "po_support.h"
