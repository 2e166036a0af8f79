// A short-encoded declaration first, a placeholder declaration in another scope after it: the
// first name found is the match, and since it cannot be rewritten in place nothing is patched.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "SHORTFST", 1)
{
    OperationRegion (EXBU, SystemMemory, 0, 14)
    Scope (\_SB)
    {
        OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    }
}
