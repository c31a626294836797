#include "storage/models.h"
