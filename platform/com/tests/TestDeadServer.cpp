// TestDeadServer.cpp - comdeadserver: a local server program that ends before
// it registers any class object.
int main() { return 3; }
