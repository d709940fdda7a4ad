// ListModelBase's meta-object; the rest of list_model.h is a template.
#include "app/list_model.h"
