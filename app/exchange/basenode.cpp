#include "exchange/basenode.h"

BaseNode::~BaseNode() = default;
