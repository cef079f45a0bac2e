// The printed lists of the data module.

#include "data/Datamodule.h"

void Tdm::PrintProblemi() {}
