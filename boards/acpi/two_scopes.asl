// Two declarations of "EXBU" in different scopes: only the first may be patched.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "TWOSCOPE", 1)
{
    Scope (\_SB)
    {
        OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    }
    Scope (\_GPE)
    {
        OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    }
}
