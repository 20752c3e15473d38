#pragma once

// Sets what the program sets before it opens its configuration: the organisation and
// application names, which decide the application-data folder, and the C locale, so that
// number texts in tests do not depend on the machine.
void setUpProgramIdentity();
