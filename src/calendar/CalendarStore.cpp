#include "calendar/CalendarStore.h"
