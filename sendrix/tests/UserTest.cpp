#include "sendrix/testing/SendrixTest.h"
