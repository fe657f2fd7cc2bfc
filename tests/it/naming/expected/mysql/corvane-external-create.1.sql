CREATE DATABASE IF NOT EXISTS `mysql_external_ods_nmshop`;

CREATE EXTERNAL TABLE `mysql_external_ods_nmshop`.`nmshop__orders__auto_shard` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Total` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "NmShop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "Orders__auto_shard",
  "user" = "root"
);
