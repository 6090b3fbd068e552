// wendle-migrate <db-path>: brings an existing database file up to the
// current schema.
int main() { return 0; }
