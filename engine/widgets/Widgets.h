#pragma once

// Every widget of the scene engine, for screens that use several.
#include "engine/widgets/ActivityIndicator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/PageStrip.h"
#include "engine/widgets/PickerWheel.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Switch.h"
#include "engine/widgets/TableView.h"
#include "engine/widgets/TextBox.h"
#include "engine/widgets/TextField.h"
