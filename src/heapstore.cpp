#include "heapstore.h"
#include "host.h"
