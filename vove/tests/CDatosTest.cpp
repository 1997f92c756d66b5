#include "vove/testing/VoveTest.h"
