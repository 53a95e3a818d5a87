// Placeholder main until the program's own code lands.
int main() { return 0; }
