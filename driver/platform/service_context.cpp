// The service record; zero until the entry point fills it.
#include "driver/platform/service_context.h"

DRIVER_STATE ServiceContextRecord ServiceContext;
